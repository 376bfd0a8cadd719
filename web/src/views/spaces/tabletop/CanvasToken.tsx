// One token on the canvas: a button (or, for a player, nothing to find under a covered area) with its
// picture, and beside it, hidden from assistive technology, its initials and label.
import { Fragment, type KeyboardEvent } from "react";
import type { TabletopToken } from "../../../community/records";
import { tokenLabel, type Point } from "./canvasGeometry";

export interface CanvasTokenProps {
  token: TabletopToken;
  at: Point;
  picture: string | undefined;
  inert: boolean;
  isSelected: boolean;
  current: boolean;
  minSize: number;
  labelSize: number;
  onTokenKey: (event: KeyboardEvent<SVGGElement>, token: TabletopToken) => void;
}

export function CanvasToken({
  token,
  at,
  picture,
  inert,
  isSelected,
  current,
  minSize,
  labelSize,
  onTokenKey,
}: CanvasTokenProps) {
  const size = Math.max(token.size, minSize);
  const radius = size / 2 + (isSelected ? 5 : 2);
  const stroke = current ? "#edc67d" : isSelected ? "#d7efff" : token.color;
  const place = `translate(${at.x} ${at.y})`;
  const opacity = token.hidden ? 0.55 : 1;
  return (
    <Fragment>
      <g
        className={`tt-token${inert ? " is-inert" : ""}`}
        data-token-id={inert ? undefined : token.id}
        transform={place}
        opacity={opacity}
        {...(inert
          ? { "aria-hidden": true }
          : {
              role: "button",
              tabIndex: 0,
              "aria-pressed": isSelected,
              "aria-label": tokenLabel(token, current),
              onKeyDown: (event: KeyboardEvent<SVGGElement>) => onTokenKey(event, token),
            })}
      >
        <circle r={radius} fill="#141b20" stroke={stroke} strokeWidth={isSelected || current ? 4 : 2} />
        {picture && (
          <>
            <clipPath id={`tt-face-${token.id}`}>
              <circle r={size / 2} />
            </clipPath>
            <image
              href={picture}
              x={-size / 2}
              y={-size / 2}
              width={size}
              height={size}
              clipPath={`url(#tt-face-${token.id})`}
              preserveAspectRatio="xMidYMid slice"
            />
          </>
        )}
      </g>
      {/* Initials and label beside the button, not in it: its name already says what they show. */}
      <g className="tt-overlay tt-token-text" aria-hidden="true" transform={place} opacity={opacity}>
        {!picture && (
          <text
            textAnchor="middle"
            y={size * 0.13}
            fill={token.color}
            fontWeight={600}
            fontSize={Math.max(14, size * 0.36)}
          >
            {token.name.slice(0, 2).toUpperCase()}
          </text>
        )}
        <text
          className="tt-token-label"
          textAnchor="middle"
          y={size / 2 + labelSize * 1.22}
          fontSize={labelSize}
          fill="#f1efe8"
          stroke="#111a20"
          strokeWidth={labelSize * 0.22}
          paintOrder="stroke"
        >
          {token.status ? `${token.name} · ${token.status}` : token.name}
        </text>
      </g>
    </Fragment>
  );
}
