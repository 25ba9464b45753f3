#pragma once

#include <string>
#include <string_view>

namespace bbs {

// A 64 x 64 PNG picture for a social user without a picture file: a disc in a colour derived from the
// id on a light background. The same id always gives the same bytes.
std::string makeAvatarPng(std::string_view id);

} // namespace bbs
