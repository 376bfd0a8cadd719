// A City's council proposals while its panel is open: loaded on opening (an answer for an earlier opening
// or another City is dropped), with proposing, voting and resolving.
import { useEffect, useRef, useState } from "react";
import type { City, CityProposal } from "../../community/records";
import { failureText, type ViewGateway } from "../../gateway";
import type { Notice } from "./roadAction";
import { proposalInput, type ProposalForm } from "./rules";

export const blankProposal = (): ProposalForm => ({
  kind: "routine",
  title: "",
  body: "",
  subjectTownId: "",
  office: "speaker",
  holderTownId: "",
});

export function useCityProposals(
  city: City,
  gateway: ViewGateway,
  notice: Notice,
  refresh: () => Promise<unknown>,
  open: boolean,
) {
  const [proposals, setProposals] = useState<CityProposal[]>([]);
  const [loading, setLoading] = useState(false);
  const [proposing, setProposing] = useState(false);
  const [form, setForm] = useState<ProposalForm>(blankProposal);
  const loads = useRef(0);
  const report = useRef(notice);
  report.current = notice;

  useEffect(() => {
    if (!open) return;
    const ticket = ++loads.current;
    setLoading(true);
    gateway
      .listCityProposals(city.id)
      .then((list) => ticket === loads.current && setProposals(list))
      .catch(
        (failure) =>
          ticket === loads.current && report.current(failureText(failure, "City proposals could not be loaded")),
      )
      .finally(() => ticket === loads.current && setLoading(false));
    return () => void (loads.current += 1);
  }, [open, city.id, gateway]);

  const replace = (answer: CityProposal) =>
    setProposals((list) => list.map((entry) => (entry.id === answer.id ? answer : entry)));

  const propose = async () => {
    try {
      const created = await gateway.createCityProposal(city.id, proposalInput(form, city));
      setProposals((list) => [created, ...list]);
      setProposing(false);
      setForm((current) => ({ ...current, title: "", body: "" }));
      notice("City proposal opened");
    } catch (failure) {
      notice(failureText(failure, "City proposal could not be created"));
    }
  };
  const vote = async (proposal: CityProposal, choice: string) => {
    try {
      replace(await gateway.voteCityProposal(city.id, proposal.id, choice));
      notice(`Vote recorded: ${choice}`);
    } catch (failure) {
      notice(failureText(failure, "Your vote could not be recorded"));
    }
  };
  const resolve = async (proposal: CityProposal) => {
    try {
      const answer = await gateway.resolveCityProposal(city.id, proposal.id);
      replace(answer);
      await refresh();
      notice(`Proposal ${answer.state}`);
    } catch (failure) {
      notice(failureText(failure, "The proposal cannot be resolved yet"));
    }
  };

  return { proposals, loading, proposing, setProposing, form, setForm, propose, vote, resolve };
}
