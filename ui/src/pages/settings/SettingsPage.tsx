import { Building2 } from "lucide-react";
import { Card, EmptyState, PageHeader } from "../../components/display";
import { AppearanceCard } from "./AppearanceCard";

export function SettingsPage() {
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-4">
      <PageHeader title="Settings" subtitle="Your shop's details and how the app looks on this computer." flush />
      <AppearanceCard />
      <Card>
        <EmptyState
          icon={Building2}
          title="Shop settings will be here"
          description="The company profile and GST identity, the shop logo, invoice options and the books lock will be set here."
        />
      </Card>
    </div>
  );
}
