import { PageHeader } from "../../components/display";
import { AppearanceCard } from "./AppearanceCard";
import { CompanyProfileCard } from "./CompanyProfileCard";

export function SettingsPage() {
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-4">
      <PageHeader title="Settings" subtitle="Configure your shop, appearance and preferences." flush />
      <CompanyProfileCard />
      <AppearanceCard />
    </div>
  );
}
