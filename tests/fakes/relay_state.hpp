// The trade relay as the fakes stand it in: installations known by their credentials,
// organisations (one per installation), links between them and the documents they send, with
// control operations to add an installation, act as one and read what it holds. Thread-safe; the
// routes are in relay_routes.cpp, and awkward replies are the fake server's scripts.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferovanta::fakes {

class RelayState {
public:
    using json = nlohmann::ordered_json;

    struct Reply {
        int status = 200;
        json body;
    };

    // A relay endpoint ("/lookup", "/link", …) called with the body the client sent.
    Reply handle(const std::string& path, const std::string& body);

    // Control: an installation the relay knows, by its Computer ID; answers its organisation.
    std::string add_installation(const std::string& computer_id, const std::string& name);
    // Control: runs an endpoint as that installation (its key is not asked for).
    Reply act_as(const std::string& computer_id, const std::string& path, const json& fields);
    // Control: everything the relay holds, and the acknowledgements it heard, in order.
    json state() const;
    void reset();

private:
    struct Installation {
        std::string computer_id, name, org;
        std::optional<std::string> key;  // bound at its first request
    };
    struct Link {
        std::string id, from_org, to_org, status;
    };
    struct Document {
        std::string id, link_id, to_org, from_org, doc_type, payload, client_uuid;
        std::optional<std::string> remote_ref;
    };

    Reply serve(const Installation& me, const std::string& path, const json& fields);
    Installation* by_id(const std::string& computer_id);
    Installation* by_org(const std::string& org);
    const Link* link_between(const std::string& a, const std::string& b) const;

    mutable std::mutex mutex_;
    std::vector<Installation> installations_;
    std::vector<Link> links_;
    std::vector<Document> documents_;
    json acks_ = json::array();
    std::int64_t next_ = 1;
};

}  // namespace ferovanta::fakes
