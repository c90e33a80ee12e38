// Interim: the online layer is not in yet.
#include "trade/relay.hpp"

namespace ferovanta::trade {

Result<nlohmann::ordered_json> relay_post(const std::filesystem::path&, std::string_view,
                                          const nlohmann::ordered_json&) {
    return AppError::message(std::string(kUnreachablePrefix) + "not built yet");
}

}  // namespace ferovanta::trade
