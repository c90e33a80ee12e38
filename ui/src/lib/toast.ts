// Every page raises its notices through this one import, so the toast library is named once.
export { toast } from "sonner";
