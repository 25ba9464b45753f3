#pragma once

#include <string>
#include <vector>

// Pages shown by the host. Main thread only.

// Opens `url` outside the game.
void openUrl(const char* url);

// Shows a page in the host's web view: the title, the page address, the address prefixes that stay
// inside the view, a flag and a query text, passed as given.
void openWebView(const char* title, const char* url, const std::vector<std::string>& prefixes, bool flag,
                 const char* query);
