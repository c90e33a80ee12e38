/** The master records as the core answers them; money in paise, rates in hundredths of a percent. */

export type Unit = { id: number; uuid: string; name: string; symbol: string; created_at: number; updated_at: number };
export type UnitInput = { name: string; symbol: string };

/** A category or a brand. */
export type NamedRecord = { id: number; uuid: string; name: string; description: string | null; created_at: number; updated_at: number };
export type NamedInput = { name: string; description: string | null };

export type TaxRate = {
  id: number;
  uuid: string;
  name: string;
  rate: number;
  cess_rate: number;
  is_active: boolean;
  created_at: number;
  updated_at: number;
};
export type TaxRateInput = { name: string; rate: number };

export type GstRegistration = "regular" | "composition" | "unregistered";

/** A customer or a supplier. */
export type Party = {
  id: number;
  uuid: string;
  name: string;
  company_name: string | null;
  gstin: string | null;
  state_code: string | null;
  phone: string | null;
  email: string | null;
  address_line1: string | null;
  address_line2: string | null;
  city: string | null;
  state: string | null;
  pincode: string | null;
  opening_balance: number;
  opening_balance_date: string | null;
  credit_limit: number;
  is_active: boolean;
  notes: string | null;
  gst_registration: GstRegistration;
  created_at: number;
  updated_at: number;
};

/** What the party forms send: the record less what the core itself assigns. */
export type PartyInput = Omit<Party, "id" | "uuid" | "created_at" | "updated_at">;
