/*
 * Keeps the one settings object, built with its defaults on first use.
 */
#include "frame/AppSettings.h"

AppSettings& AppSettings::current()
{
    static AppSettings settings;
    return settings;
}
