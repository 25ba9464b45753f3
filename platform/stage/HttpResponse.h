#pragma once

#include "stage/HttpRequest.h"
#include "stage/Ref.h"

#include <string>
#include <vector>

namespace stage {

// The outcome of one HttpRequest, handed to its reply handler on the main thread. Succeeded
// only for a completed transfer with HTTP status 200; otherwise getErrorBuffer says why (the
// transport error, or the status). The body is what arrived, also for other statuses.
class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request)
        : request(request)
    {
    }

    HttpRequest* getHttpRequest() const { return request.get(); }
    bool isSucceed() const { return succeeded; }
    // The HTTP status, or 0 when no reply arrived.
    long getResponseCode() const { return responseCode; }
    const std::vector<char>& getResponseData() const { return data; }
    std::string getResponseDataString() const { return std::string(data.begin(), data.end()); }
    const std::string& getErrorBuffer() const { return error; }

private:
    friend class HttpClient;

    RefPtr<HttpRequest> request;
    bool succeeded = false;
    long responseCode = 0;
    std::vector<char> data;
    std::string error;
};

} // namespace stage
