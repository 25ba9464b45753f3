#pragma once

// Every action, for code that builds animations.
#include "stage/Action.h"
#include "stage/ActionAnimate.h"
#include "stage/ActionComposite.h"
#include "stage/ActionEase.h"
#include "stage/ActionInstant.h"
#include "stage/ActionInterval.h"
