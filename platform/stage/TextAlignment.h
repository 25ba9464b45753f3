#pragma once

namespace stage {

// Where text sits inside a label's box.
enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

} // namespace stage
