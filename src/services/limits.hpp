// The largest figures and the longest texts the books accept. The figures match the caps of the
// page's own inputs and keep every product of two figures, and the sums of a voucher, far inside
// 64 bits; the texts keep one record from growing the book, every list and every backup.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferovanta::services::limits {

// ₹999,999,999.00
inline constexpr std::int64_t kMaxMoneyPaise = 99'999'999'900;
// 9,999,999.000 units
inline constexpr std::int64_t kMaxQuantityMilli = 9'999'999'000;
// 100.00 %
inline constexpr std::int64_t kMaxPercentBasis = 10'000;

inline bool money_in_range(std::int64_t paise) { return paise >= -kMaxMoneyPaise && paise <= kMaxMoneyPaise; }
inline bool quantity_in_range(std::int64_t milli) {
    return milli >= -kMaxQuantityMilli && milli <= kMaxQuantityMilli;
}

// The most characters (Unicode code points) each text may hold as it is stored: the longest the
// pages let anyone type, or, where no page sets a limit, the one stated beside it.
namespace text {

inline constexpr std::size_t kUnitName = 50;
inline constexpr std::size_t kUnitSymbol = 12;
// Categories, brands and expense categories are one record; the longest of their pages allows 80.
inline constexpr std::size_t kNamedName = 80;
inline constexpr std::size_t kNamedDescription = 300;
inline constexpr std::size_t kTaxRateName = 40;

// Customers and suppliers, and the same fields of the company profile.
inline constexpr std::size_t kPartyName = 120;
inline constexpr std::size_t kCompanyName = 120;
inline constexpr std::size_t kPhone = 40;
inline constexpr std::size_t kEmail = 254;  // no page sets one: the longest address mail can carry
inline constexpr std::size_t kAddressLine = 150;
inline constexpr std::size_t kCity = 60;
inline constexpr std::size_t kState = 60;  // no page types one: the longest state name is 40
inline constexpr std::size_t kPartyNotes = 500;
// The pages send a date as YYYY-MM-DD.
inline constexpr std::size_t kDate = 10;

inline constexpr std::size_t kProductName = 150;
inline constexpr std::size_t kSku = 50;
inline constexpr std::size_t kBarcode = 50;
inline constexpr std::size_t kRack = 30;
inline constexpr std::size_t kProductNotes = 500;

// The company profile's own fields; the legal name is not on the page and is held to the name's.
inline constexpr std::size_t kLegalName = 120;
inline constexpr std::size_t kBankName = 80;
inline constexpr std::size_t kBankAccount = 20;
inline constexpr std::size_t kIfsc = 11;
inline constexpr std::size_t kUpiId = 321;  // the page's own pattern: 256, "@", 64
inline constexpr std::size_t kInvoiceTerms = 1000;

// A supplier's bill number, typed or sent by a trade partner with an invoice.
inline constexpr std::size_t kBillNo = 50;
// No page sends a voucher's notes: held to a party's.
inline constexpr std::size_t kVoucherNotes = 500;
// A payment mode: a word the pages pick from a list.
inline constexpr std::size_t kChoice = 20;
// No page limits a cancellation's reason: held to a stock adjustment's.
inline constexpr std::size_t kCancelReason = 200;
inline constexpr std::size_t kPaymentReference = 50;
inline constexpr std::size_t kPaymentNotes = 200;
inline constexpr std::size_t kPayee = 100;
inline constexpr std::size_t kExpenseReference = 50;
inline constexpr std::size_t kExpenseNotes = 500;
inline constexpr std::size_t kStockReason = 200;
// No page limits a requirement's note to a wholesaler: held to a voucher's notes.
inline constexpr std::size_t kRequirementNote = 500;

// No page types a setting: a key is a name, and the longest value is a folder's path.
inline constexpr std::size_t kSettingKey = 100;
inline constexpr std::size_t kSettingValue = 4096;

// How much of a name `greet` writes to the log.
inline constexpr std::size_t kLoggedName = 100;

}  // namespace text

}  // namespace ferovanta::services::limits
