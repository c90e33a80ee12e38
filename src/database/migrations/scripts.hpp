// The SQL of the ten schema migrations, in order of application. Each script only adds to what
// the ones before it built (migration 5 rebuilds the two payment tables, since a CHECK cannot be
// altered in place).
#pragma once

#include <string_view>

namespace ferovanta::database::migrations::scripts {

extern const std::string_view kInitialSchema;                        // version 1
extern const std::string_view kVouchersAndSyncSeams;                 // version 2
extern const std::string_view kTradeNetworkWiring;                   // version 3
extern const std::string_view kFlatAndBillDiscounts;                 // version 4
extern const std::string_view kRefundsCostingAndGstRegistration;     // version 5
extern const std::string_view kSupplierRegistrationAndExtraDiscounts;  // version 6
extern const std::string_view kSupplierBillKey;                      // version 7
extern const std::string_view kBalanceIndexes;                       // version 8
extern const std::string_view kSaleBuyerAndBillKey;                  // version 9
extern const std::string_view kBillKeyControlsAndMarks;              // version 10

}  // namespace ferovanta::database::migrations::scripts
