/*
 * Fetches an identifier string from the Android host through one method description built on first
 * use.
 */
#include "model/UUIDGenerator.h"

#include "host/HostChannel.h"

std::string UUIDGenerator::generateUUID()
{
    static const host::HostMethod getUUID
        = host::HostMethod::onClass({ "com/velorn/pralinko/GameActivity", "getUUID", "()Ljava/lang/String;" });
    return host::callText(getUUID);
}
