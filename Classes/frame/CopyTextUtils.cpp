/*
 * Hands text to the activity's clipboard method; a null pointer goes as an empty string.
 */
#include "frame/CopyTextUtils.h"

#include "frame/HostClasses.h"

void CopyTextUtils::copyToClipboard(const char* text)
{
    host::callVoid(HostClasses::activity("copyToClipboard", "(Ljava/lang/String;)V"),
                   { std::string(text ? text : "") });
}
