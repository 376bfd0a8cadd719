// What every panel of an open campaign table gets: it reports through `notice` and asks the page to
// refresh the table.
import type { CampaignTable } from "../../community/records";
import type { ViewGateway } from "../../gateway";

export interface TablePanelProps {
  table: CampaignTable;
  gateway: ViewGateway;
  notice: (message: string) => void;
  refresh: () => void;
}
