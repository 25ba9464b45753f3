#pragma once

#include "stage/Ref.h"

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace stage {

class HttpClient;
class HttpResponse;

// One HTTP exchange to hand to HttpClient::send: address, method, header lines, body, a tag and
// the reply handler. Built and read on the main thread; the client copies what the transfer
// needs when it is sent, so changing a request after send does not change that transfer.
class HttpRequest : public Ref {
public:
    enum class Type { Get, Post };

    HttpRequest() = default;

    void setUrl(std::string address) { url = std::move(address); }
    const std::string& getUrl() const { return url; }
    void setRequestType(Type type) { requestType = type; }
    Type getRequestType() const { return requestType; }
    // Whole header lines, e.g. "Content-Type: application/x-www-form-urlencoded".
    void setHeaders(std::vector<std::string> lines) { headers = std::move(lines); }
    const std::vector<std::string>& getHeaders() const { return headers; }
    // The body of a POST (copied).
    void setRequestData(const char* data, std::size_t size) { body.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return body; }
    void setTag(std::string text) { tag = std::move(text); }
    const std::string& getTag() const { return tag; }

    // The member of `target` called with the reply on the main thread. The target is not kept
    // alive: when it has been destroyed by then, nothing is called.
    template <typename T>
    void setResponseCallback(T* target, void (T::*handler)(HttpClient*, HttpResponse*))
    {
        static_assert(std::is_base_of_v<Ref, T>, "a reply handler's target is a Ref, so that its death is seen");
        if (!target || !handler) {
            callback = nullptr;
            return;
        }
        callback = [weakTarget = WeakPtr<T>(target), handler](HttpClient* client, HttpResponse* response) {
            if (T* alive = weakTarget.get())
                (alive->*handler)(client, response);
        };
    }
    bool hasResponseCallback() const { return static_cast<bool>(callback); }

private:
    friend class HttpClient;

    std::string url;
    Type requestType = Type::Get;
    std::vector<std::string> headers;
    std::vector<char> body;
    std::string tag;
    std::function<void(HttpClient*, HttpResponse*)> callback;
};

} // namespace stage
