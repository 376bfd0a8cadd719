// One City: its summary, and when open the charter, ratification, the council representative, the
// council's proposals with their votes, and leaving.
import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { hasPermission } from "../../community/permissions";
import type { City } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { Options } from "../shared/options";
import type { Act, Notice } from "./roadAction";
import { CITY_OFFICES, PROPOSAL_KINDS, cityLine, proposalReady, seatedCouncil } from "./rules";
import { useCityProposals } from "./useCityProposals";

export function CityPanel({
  city,
  state,
  gateway,
  notice,
  refresh,
  act,
}: {
  city: City;
  state: GatewayState;
  gateway: ViewGateway;
  notice: Notice;
  refresh: () => Promise<unknown>;
  act: Act;
}) {
  const canRepresent = hasPermission(state, "manage_city_representation");
  const [open, setOpen] = useState(false);
  const { proposals, loading, proposing, setProposing, form, setForm, propose, vote, resolve } = useCityProposals(
    city,
    gateway,
    notice,
    refresh,
    open,
  );
  const [leaving, setLeaving] = useState(false);
  const seat = city.council.find((entry) => entry.townId === state.town.id);
  const seated = seatedCouncil(city);
  const townName = (id: string) => city.towns.find((entry) => entry.town.id === id)?.town.name ?? id;
  return (
    <article className="city-card">
      <button type="button" className="city-summary" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
        <small>{city.tier}</small>
        <strong>{city.name}</strong>
        <small>{cityLine(city)}</small>
        <ChevronRight size={16} aria-hidden="true" className={open ? "open" : ""} />
      </button>
      {open ? (
        <>
          <p>{city.charter.body}</p>
          {city.graphRepairDeadline ? (
            <p className="city-warning">
              Road graph repair due {new Date(city.graphRepairDeadline).toLocaleDateString()}
            </p>
          ) : null}
          {city.provisionalUntil ? (
            <p className="city-warning">Provisional until {new Date(city.provisionalUntil).toLocaleDateString()}</p>
          ) : null}
          {city.state === "forming" ? (
            <button
              type="button"
              onClick={() => void act(`ratify-${city.id}`, () => gateway.ratifyCity(city.id), "Charter ratified")}
            >
              Ratify charter
            </button>
          ) : null}
          {canRepresent ? (
            <label className="road-form">
              YOUR COUNCIL REPRESENTATIVE
              <select
                value={seat?.representativeUserId ?? ""}
                onChange={(e) =>
                  e.target.value &&
                  void act(
                    `representative-${city.id}`,
                    () => gateway.appointCityRepresentative(city.id, e.target.value),
                    "Representative appointed",
                  )
                }
              >
                <option value="">Choose a member…</option>
                {state.town.memberships.map((membership) => (
                  <option key={membership.profileId} value={membership.profileId}>
                    {state.town.profiles.find((profile) => profile.id === membership.profileId)?.displayName ??
                      membership.profileId}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
          <header className="road-form-actions">
            <h3>Council proposals</h3>
            {canRepresent ? (
              <button type="button" onClick={() => setProposing((value) => !value)}>
                Propose
              </button>
            ) : null}
          </header>
          {proposing ? (
            <div className="road-form">
              <label>
                Proposal type
                <select value={form.kind} onChange={(e) => setForm({ ...form, kind: e.target.value })}>
                  <Options list={PROPOSAL_KINDS} />
                </select>
              </label>
              {form.kind === "admission" || form.kind === "forced_removal" ? (
                <label>
                  Subject Town
                  <select
                    value={form.subjectTownId}
                    onChange={(e) => setForm({ ...form, subjectTownId: e.target.value })}
                  >
                    <option value="">Choose a Town…</option>
                    {city.towns.map((entry) => (
                      <option key={entry.town.id} value={entry.town.id}>
                        {entry.town.name}
                      </option>
                    ))}
                  </select>
                </label>
              ) : null}
              {form.kind === "office" ? (
                <>
                  <label>
                    City office
                    <select value={form.office} onChange={(e) => setForm({ ...form, office: e.target.value })}>
                      <Options list={CITY_OFFICES} />
                    </select>
                  </label>
                  <label>
                    Office holder Town
                    <select
                      value={form.holderTownId}
                      onChange={(e) => setForm({ ...form, holderTownId: e.target.value })}
                    >
                      <option value="">Choose a representative…</option>
                      {seated.map((entry) => (
                        <option key={entry.townId} value={entry.townId}>
                          {townName(entry.townId)}
                        </option>
                      ))}
                    </select>
                  </label>
                </>
              ) : null}
              <label>
                Proposal title
                <input value={form.title} onChange={(e) => setForm({ ...form, title: e.target.value })} />
              </label>
              <label>
                What should the council decide?
                <textarea value={form.body} onChange={(e) => setForm({ ...form, body: e.target.value })} />
              </label>
              <button
                type="button"
                className="primary-button"
                disabled={!proposalReady(form, city)}
                onClick={() => void propose()}
              >
                Open vote
              </button>
            </div>
          ) : null}
          {loading ? <small>Loading council work…</small> : null}
          {!loading && proposals.length === 0 ? <small>No council proposals yet.</small> : null}
          {proposals.map((proposal) => (
            <div key={proposal.id} className="city-proposal">
              <header>
                <span>{proposal.kind.replace(/_/g, " ")}</span>
                <strong>{proposal.title}</strong>
                <span>{proposal.state}</span>
              </header>
              <p>{proposal.body}</p>
              <small>
                {proposal.tally.yes} yes · {proposal.tally.no} no · {proposal.tally.abstain} abstain ·{" "}
                {proposal.tally.votesCast}/{proposal.tally.eligibleTowns} voted
              </small>
              {proposal.state === "open" && canRepresent ? (
                <div className="road-form-actions">
                  {["yes", "no", "abstain"].map((choice) => (
                    <button key={choice} type="button" onClick={() => void vote(proposal, choice)}>
                      {choice[0].toUpperCase() + choice.slice(1)}
                    </button>
                  ))}
                  <button type="button" onClick={() => void resolve(proposal)}>
                    Resolve
                  </button>
                </div>
              ) : null}
            </div>
          ))}
          {canRepresent ? (
            leaving ? (
              <div className="city-leave">
                <small>Leaving removes this Town’s council seat and City access. History is preserved.</small>
                <div className="road-form-actions">
                  <button type="button" onClick={() => setLeaving(false)}>
                    Keep our seat
                  </button>
                  <button
                    type="button"
                    className="quiet-danger"
                    onClick={() => void act(`leave-${city.id}`, () => gateway.leaveCity(city.id), `Left ${city.name}`)}
                  >
                    Leave City
                  </button>
                </div>
              </div>
            ) : (
              <button type="button" className="quiet-danger" onClick={() => setLeaving(true)}>
                Leave this City
              </button>
            )
          ) : null}
        </>
      ) : null}
    </article>
  );
}
