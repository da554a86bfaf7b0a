#pragma once

// The replies a station reads after its AR requests, spelled here as the station expects them (not
// taken from the server's own constants), so a changed text fails the tests that compare them.
namespace si::dispatch::testing {

inline constexpr char kPaymentAccepted[] = "(ARPaymentTransactionAccepted)";
inline constexpr char kPaymentRefused[] =
    "@@ERROR@@Server is unable to accept this payment. Please check your Customer Latest-Update or "
    "Sales-Invoice.";
inline constexpr char kGiroRegistered[] =
    "@@ERROR@@CHEQUE/BILYET GIRO is registered to this invoice.\r\nUnable to continue !";
inline constexpr char kCancelAccepted[] = "@@CBGCancellationAccepted@@";
inline constexpr char kCancelRefused[] =
    "@@ERROR@@Server is unable to Cancel. Please check your Customer Latest-Update or Sales-Invoice.";
inline constexpr char kDenyRefused[] =
    "@@ERROR@@Server is unable to Deny. Please check your Customer Latest-Update or Sales-Invoice.";
inline constexpr char kARDirectRefused[] =
    "@@ERROR@@Server is unable to accept this AR-Direct. Please check your Customer Latest-Update or "
    "Sales-Invoice.";
inline constexpr char kNoteAccepted[] = "@@CNToPayInvoiceNumber-Accepted@@";
inline constexpr char kNoteRefused[] = "@@ERRORSAVECN@@Unable to Accept Credit Note for this Invoice-Number.";
inline constexpr char kDirectNoteRefused[] =
    "@@ERRORSAVECNAfterAR@@Unable to Accept CN DIrect for this Invoice-Number.";
inline constexpr char kApplyRefused[] =
    "@@ERRORSAVECNAfterAR@@Unable to Accept Credit Note for this Invoice-Number.";
inline constexpr char kAfterPendingAccepted[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";

}  // namespace si::dispatch::testing
