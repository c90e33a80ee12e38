// The update host: the manifest it publishes, exactly as set (a test may publish broken text).
#include "fake_server.hpp"

namespace ferovanta::fakes {

void add_update_routes(FakeServer& fake) {
    fake.route("GET", "/api/latest", [&fake](const httplib::Request&, httplib::Response& res) {
        if (auto manifest = fake.state("update.latest")) {
            res.set_content(*manifest, "application/json");
            return;
        }
        res.status = 404;
        res.set_content(R"({"error":"nothing is published"})", "application/json");
    });
}

}  // namespace ferovanta::fakes
