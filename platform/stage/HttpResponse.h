#pragma once

#include "stage/HttpRequest.h"
#include "stage/Ref.h"

#include <string>
#include <string_view>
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

    // A response as the client hands it over after a transfer, for tests and fuzz targets that
    // drive a reply handler directly, without a transfer. Succeeded exactly when the client would
    // say so: `completed` (the transfer ran to its end) and HTTP status 200.
    static RefPtr<HttpResponse> makeFinished(HttpRequest* request, bool completed, long responseCode,
                                             std::string_view body)
    {
        auto response = RefPtr<HttpResponse>::adopt(new HttpResponse(request));
        response->succeeded = completed && responseCode == 200;
        response->responseCode = completed ? responseCode : 0;
        response->data.assign(body.begin(), body.end());
        if (!response->succeeded)
            response->error = completed ? "HTTP status " + std::to_string(responseCode) : "transfer failed";
        return response;
    }

private:
    friend class HttpClient;

    RefPtr<HttpRequest> request;
    bool succeeded = false;
    long responseCode = 0;
    std::vector<char> data;
    std::string error;
};

} // namespace stage
