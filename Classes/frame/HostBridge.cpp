/*
 * Asks the host activity to show web pages, through static methods named by their JNI signatures;
 * null texts are sent as empty ones, and the arguments must keep the signature's order.
 */
#include "frame/HostBridge.h"

#include "frame/HostClasses.h"

void openUrl(const char* url)
{
    host::callVoid(HostClasses::activity("openUrl", "(Ljava/lang/String;)V"), { std::string(url ? url : "") });
}

void openWebView(const char* title, const char* url, const std::vector<std::string>& prefixes, bool flag,
                 const char* query)
{
    host::callVoid(
        HostClasses::activity("openWebView",
                              "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;ZLjava/lang/String;)V"),
        { std::string(title ? title : ""), std::string(url ? url : ""), prefixes, flag,
          std::string(query ? query : "") });
}
