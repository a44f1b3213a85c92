#pragma once

#include <cstdint>

namespace vantor {

class HttpRequest;

// A request handed to HttpClient: started, waiting for a slot or done. Call on the main thread.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;

    // After this returns no completion callback runs for the transfer, even one whose response
    // already arrived and is waiting on the dispatcher. Harmless on a finished transfer.
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
    // True once the completion callback has been called.
    virtual bool isDelivered() const = 0;
    // Unique among the transfers of one client, increasing in the order started.
    virtual std::uint64_t id() const = 0;
    virtual const HttpRequest& request() const = 0;
};

}  // namespace vantor
