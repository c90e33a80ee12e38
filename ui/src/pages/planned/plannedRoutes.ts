import {
  BadgePercent,
  Boxes,
  ClipboardList,
  HandCoins,
  HardDriveDownload,
  History,
  Package,
  ReceiptIndianRupee,
  Ruler,
  ShoppingCart,
  SlidersHorizontal,
  Tags,
  Truck,
  Undo2,
  Users,
  Wallet,
} from "lucide-react";
import type { IconType } from "../../components/icon";

export type PlannedRoute = { path: string; title: string; description: string; icon: IconType };

/**
 * The screens whose work arrives in later versions, each with a sentence on what it will hold.
 * "{id}" in a description is the voucher number of the address.
 */
export const PLANNED_PAGES: readonly PlannedRoute[] = [
  { path: "/products", title: "Products", icon: Package, description: "The product catalogue, with units, GST rates, prices, barcodes and opening stock, will be kept here." },
  { path: "/categories", title: "Categories", icon: Boxes, description: "The categories that group your products will be kept here." },
  { path: "/brands", title: "Brands", icon: Tags, description: "The brands of the products you stock will be kept here." },
  { path: "/units", title: "Units", icon: Ruler, description: "Units of measure such as pieces, kilograms and metres will be kept here." },
  { path: "/tax-rates", title: "Tax Rates", icon: BadgePercent, description: "The GST rates your products are billed at will be kept here." },
  { path: "/suppliers", title: "Suppliers", icon: Truck, description: "Your suppliers, with their GSTINs, addresses and balances, will be kept here." },
  { path: "/customers", title: "Customers", icon: Users, description: "Your customers, with their GSTINs, addresses and balances, will be kept here." },
  { path: "/purchases", title: "Purchases", icon: ShoppingCart, description: "The purchase bills from your suppliers will be listed here." },
  { path: "/purchases/new", title: "New Purchase", icon: ShoppingCart, description: "The purchase bill editor will be here: supplier, items, taxes and the amount paid." },
  { path: "/purchases/returns", title: "Purchase Returns", icon: Undo2, description: "Debit notes for goods sent back to suppliers will be listed here." },
  { path: "/purchases/returns/new", title: "New Purchase Return", icon: Undo2, description: "The debit note editor will be here." },
  { path: "/purchases/returns/$id/edit", title: "Correct Purchase Return", icon: Undo2, description: "Correcting purchase return {id} will be done here: it is cancelled and a corrected one is recorded." },
  { path: "/purchases/$id/edit", title: "Correct Purchase", icon: ShoppingCart, description: "Correcting purchase {id} will be done here: it is cancelled and a corrected bill is recorded." },
  { path: "/sales", title: "Sales", icon: ReceiptIndianRupee, description: "Sale invoices and bills of supply will be listed here." },
  { path: "/sales/new", title: "New Sale", icon: ReceiptIndianRupee, description: "The sale invoice editor will be here: customer, items, GST and the money taken with the bill." },
  { path: "/sales/returns", title: "Sale Returns", icon: Undo2, description: "Credit notes for goods returned by customers will be listed here." },
  { path: "/sales/returns/new", title: "New Sale Return", icon: Undo2, description: "The credit note editor will be here." },
  { path: "/sales/returns/$id/edit", title: "Correct Sale Return", icon: Undo2, description: "Correcting sale return {id} will be done here: it is cancelled and a corrected one is issued." },
  { path: "/sales/$id/edit", title: "Correct Sale", icon: ReceiptIndianRupee, description: "Correcting sale {id} will be done here: it is cancelled and a corrected invoice is issued." },
  { path: "/sales/$id", title: "Sale", icon: ReceiptIndianRupee, description: "Sale {id} will be shown here, with its lines, taxes and payments." },
  { path: "/stock-ledger", title: "Stock Ledger", icon: ClipboardList, description: "Every stock movement of a product, with its running balance and cost, will be shown here." },
  { path: "/stock-adjustment", title: "Stock Adjustment", icon: SlidersHorizontal, description: "Adding or removing stock by hand, with a note of why, will be done here." },
  { path: "/payments", title: "Payments", icon: HandCoins, description: "Money received from customers and paid to suppliers will be recorded here." },
  { path: "/expenses", title: "Expenses", icon: Wallet, description: "Shop expenses such as rent, wages and electricity will be recorded here." },
  { path: "/backup", title: "Backup", icon: HardDriveDownload, description: "Encrypted backups of your books, on this computer, a pen drive or Google Drive, will be set up here." },
  { path: "/restore", title: "Restore", icon: History, description: "Restoring your books from a backup will be done here." },
];
