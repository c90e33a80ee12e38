import type { QueryClient } from "@tanstack/react-query";
import { createHashHistory, createRootRouteWithContext, createRoute, createRouter, lazyRouteComponent, Outlet, type RouteComponent } from "@tanstack/react-router";
import { AppLayout } from "../components/frame/AppLayout";
import { FullWindowFrame } from "../components/frame/FullWindowFrame";
import { Spinner } from "../components/Spinner";
import { NotFoundPage } from "../pages/common/NotFoundPage";
import { dashboardDates, dashboardSummarySchema } from "../pages/dashboard/dashboardData";
import { checkedCommandQuery } from "../lib/commandQuery";
import { queryClient as pageQueryClient } from "../lib/queryClient";

function PageLoading() {
  return (
    <div className="flex h-full min-h-60 items-center justify-center">
      <Spinner size={44} />
    </div>
  );
}

const rootRoute = createRootRouteWithContext<{ queryClient: QueryClient }>()({ component: Outlet });

// The printable documents stand alone, without the frame, under a bar that leads back.
const fullWindow = createRoute({ getParentRoute: () => rootRoute, id: "full-window", component: FullWindowFrame });

const printPaymentHistory = createRoute({
  getParentRoute: () => fullWindow,
  path: "/print/payment-history",
  component: lazyRouteComponent(() => import("../print/PaymentHistoryPrintPage"), "PaymentHistoryPrintPage"),
});

const printVoucher = createRoute({
  getParentRoute: () => fullWindow,
  path: "/print/$kind/$id",
  component: lazyRouteComponent(() => import("../print/PrintDocumentPage"), "PrintDocumentPage"),
});

const frame = createRoute({ getParentRoute: () => rootRoute, id: "frame", component: AppLayout });

// The masters' own pages.
const masterPages = () => import("../pages/masters/MasterPages");
const MASTER_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/products", lazyRouteComponent(() => import("../pages/products/ProductsPage"), "ProductsPage")],
  ["/categories", lazyRouteComponent(masterPages, "CategoriesPage")],
  ["/brands", lazyRouteComponent(masterPages, "BrandsPage")],
  ["/units", lazyRouteComponent(masterPages, "UnitsPage")],
  ["/tax-rates", lazyRouteComponent(masterPages, "TaxRatesPage")],
  ["/suppliers", lazyRouteComponent(masterPages, "SuppliersPage")],
  ["/customers", lazyRouteComponent(masterPages, "CustomersPage")],
];

const STOCK_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/stock-ledger", lazyRouteComponent(() => import("../pages/stock/StockLedgerPage"), "StockLedgerPage")],
  ["/stock-adjustment", lazyRouteComponent(() => import("../pages/stock/StockAdjustmentPage"), "StockAdjustmentPage")],
];

const MONEY_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/payments", lazyRouteComponent(() => import("../pages/payments/PaymentsPage"), "PaymentsPage")],
  ["/expenses", lazyRouteComponent(() => import("../pages/expenses/ExpensesPage"), "ExpensesPage")],
];

const salesLists = () => import("../pages/sales/SalesListPages");
const saleEditors = () => import("../pages/sales/SaleEditorPages");
const SALES_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/sales", lazyRouteComponent(salesLists, "SalesListPage")],
  ["/sales/returns", lazyRouteComponent(salesLists, "SaleReturnsListPage")],
  ["/sales/new", lazyRouteComponent(saleEditors, "NewSalePage")],
  ["/sales/returns/new", lazyRouteComponent(saleEditors, "NewSaleReturnPage")],
  ["/sales/$id/edit", lazyRouteComponent(saleEditors, "CorrectSalePage")],
  ["/sales/returns/$id/edit", lazyRouteComponent(saleEditors, "CorrectSaleReturnPage")],
  ["/sales/$id", lazyRouteComponent(() => import("../pages/sales/SaleViewPage"), "SaleViewPage")],
];

const purchaseLists = () => import("../pages/purchases/PurchaseListPages");
const purchaseEditors = () => import("../pages/purchases/PurchaseEditorPages");
const PURCHASE_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/purchases", lazyRouteComponent(purchaseLists, "PurchasesPage")],
  ["/purchases/returns", lazyRouteComponent(purchaseLists, "PurchaseReturnsPage")],
  ["/purchases/new", lazyRouteComponent(purchaseEditors, "NewPurchasePage")],
  ["/purchases/returns/new", lazyRouteComponent(purchaseEditors, "NewPurchaseReturnPage")],
  ["/purchases/$id/edit", lazyRouteComponent(purchaseEditors, "CorrectPurchasePage")],
  ["/purchases/returns/$id/edit", lazyRouteComponent(purchaseEditors, "CorrectPurchaseReturnPage")],
];

const BACKUP_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/backup", lazyRouteComponent(() => import("../pages/backup/BackupPage"), "BackupPage")],
  ["/restore", lazyRouteComponent(() => import("../pages/backup/RestorePage"), "RestorePage")],
];

const TRADE_PAGES: ReadonlyArray<readonly [string, RouteComponent]> = [
  ["/trade", lazyRouteComponent(() => import("../pages/trade/TradePage"), "TradePage")],
];

const BUILT_PAGES = [...MASTER_PAGES, ...STOCK_PAGES, ...MONEY_PAGES, ...SALES_PAGES, ...PURCHASE_PAGES, ...BACKUP_PAGES, ...TRADE_PAGES];

const frameChildren = [
  createRoute({
    getParentRoute: () => frame,
    path: "/",
    // The figures are asked for as soon as the address matches, not once the page's chunk has been
    // read and drawn its first time: the core works them out meanwhile. A fresh answer is not asked
    // for again, as the page's own read would not.
    loader: ({ context }) => {
      void context.queryClient.prefetchQuery(checkedCommandQuery("dashboard_summary", dashboardSummarySchema, dashboardDates()));
    },
    component: lazyRouteComponent(() => import("../pages/dashboard/DashboardPage"), "DashboardPage"),
  }),
  ...BUILT_PAGES.map(([path, component]) => createRoute({ getParentRoute: () => frame, path, component })),
  createRoute({
    getParentRoute: () => frame,
    path: "/reports",
    component: lazyRouteComponent(() => import("../pages/reports/ReportsPage"), "ReportsPage"),
  }),
  // Lazy like the others: the window opens on the dashboard, and these two (with the forms library
  // the company profile uses) would otherwise be read and run at every start.
  createRoute({
    getParentRoute: () => frame,
    path: "/settings",
    component: lazyRouteComponent(() => import("../pages/settings/SettingsPage"), "SettingsPage"),
  }),
  createRoute({
    getParentRoute: () => frame,
    path: "/about",
    component: lazyRouteComponent(() => import("../pages/about/AboutPage"), "AboutPage"),
  }),
  createRoute({ getParentRoute: () => frame, path: "$", component: NotFoundPage }),
];

const routeTree = rootRoute.addChildren([fullWindow.addChildren([printPaymentHistory, printVoucher]), frame.addChildren(frameChildren)]);

/** The page's router; routes live in the address fragment, so #/sales/new opens the sale editor. */
export function createAppRouter(history = createHashHistory(), queryClient: QueryClient = pageQueryClient) {
  return createRouter({
    routeTree,
    history,
    context: { queryClient },
    defaultPendingComponent: PageLoading,
    defaultPendingMs: 100,
    defaultPendingMinMs: 0,
    defaultNotFoundComponent: NotFoundPage,
  });
}
