// Draws the six scene images (original vector art) into src/assets/scenes/.
// Run: node scripts/draw-scenes.mjs
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const out = new URL("../src/assets/scenes/", import.meta.url);

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const moods = {
  quiet: {
    sky: ["#07111c", "#0d2030", "#12303a"],
    glow: "#5fb7c9",
    hills: ["#0b1a22", "#08131a"],
    town: "#050c11",
    window: "#f2d48a",
    stars: 90,
    lit: 0.18,
    seed: 11,
    moon: true,
  },
  gathering: {
    sky: ["#120f24", "#3a2340", "#c0704c"],
    glow: "#ffb36b",
    hills: ["#21182c", "#140f1d"],
    town: "#0b0912",
    window: "#ffd38a",
    stars: 35,
    lit: 0.55,
    seed: 23,
    lanterns: true,
  },
  live: {
    sky: ["#050a1e", "#10235a", "#1f7a8c"],
    glow: "#70e7b5",
    hills: ["#0a1633", "#060d22"],
    town: "#040817",
    window: "#a2f5d2",
    stars: 50,
    lit: 0.7,
    seed: 37,
    beams: true,
  },
  warning: {
    sky: ["#15110a", "#3b2c12", "#6b4a18"],
    glow: "#f6c86b",
    hills: ["#231a0c", "#150f07"],
    town: "#0d0a05",
    window: "#f6c86b",
    stars: 0,
    lit: 0.25,
    seed: 41,
    storm: true,
  },
  recap: {
    sky: ["#141a2e", "#50476e", "#e2a58a"],
    glow: "#ffd9b8",
    hills: ["#2a2740", "#1a182b"],
    town: "#100f1c",
    window: "#ffe1b0",
    stars: 12,
    lit: 0.12,
    seed: 53,
    sun: true,
  },
  neutral: {
    sky: ["#0a1014", "#16232b", "#25363f"],
    glow: "#89a6b0",
    hills: ["#131d23", "#0c1418"],
    town: "#070c0f",
    window: "#c9d6d2",
    stars: 30,
    lit: 0.3,
    seed: 67,
  },
};

function skyline(r, baseY, color, windowColor, lit) {
  let x = 0;
  const parts = [];
  const windows = [];
  while (x < 1600) {
    const w = 40 + Math.floor(r() * 70);
    const h = 60 + Math.floor(r() * 150);
    const top = baseY - h;
    const roof = r();
    if (roof < 0.35) parts.push(`M${x} ${baseY}V${top}L${x + w / 2} ${top - w * 0.45}L${x + w} ${top}V${baseY}Z`);
    else if (roof < 0.5 && w > 60)
      parts.push(
        `M${x} ${baseY}V${top}H${x + w * 0.35}V${top - 70}L${x + w / 2} ${top - 110}L${x + w * 0.65} ${top - 70}V${top}H${x + w}V${baseY}Z`,
      );
    else parts.push(`M${x} ${baseY}V${top}H${x + w}V${baseY}Z`);
    for (let wy = top + 14; wy < baseY - 16; wy += 26) {
      for (let wx = x + 9; wx < x + w - 14; wx += 20) {
        if (r() < lit) windows.push(`<rect x="${wx}" y="${wy}" width="8" height="10" rx="1.5"/>`);
      }
    }
    x += w + Math.floor(r() * 6);
  }
  return `<path fill="${color}" d="${parts.join("")}"/><g fill="${windowColor}" opacity=".85">${windows.join("")}</g>`;
}

function draw(name, m) {
  const r = rng(m.seed);
  const stars = Array.from({ length: m.stars }, () => {
    const cx = Math.round(r() * 1600);
    const cy = Math.round(r() * 430);
    const rad = (0.6 + r() * 1.6).toFixed(1);
    return `<circle cx="${cx}" cy="${cy}" r="${rad}" opacity="${(0.35 + r() * 0.6).toFixed(2)}"/>`;
  }).join("");
  const extras = [];
  if (m.moon)
    extras.push(
      `<circle cx="1210" cy="190" r="62" fill="#e8f2ee" opacity=".9"/><circle cx="1236" cy="176" r="58" fill="${m.sky[0]}" opacity=".85"/>`,
    );
  if (m.sun)
    extras.push(
      `<circle cx="420" cy="640" r="150" fill="url(#glow)" opacity=".9"/><circle cx="420" cy="640" r="64" fill="#ffe7c6" opacity=".85"/>`,
    );
  if (m.beams)
    extras.push(
      `<g fill="${m.glow}" opacity=".16"><path d="M800 640 L560 0 H680Z"/><path d="M800 640 L930 0 H1050Z"/><path d="M800 640 L1280 0 H1400Z"/></g>`,
    );
  if (m.storm)
    extras.push(
      `<g fill="#2a2417" opacity=".9"><ellipse cx="300" cy="170" rx="380" ry="90"/><ellipse cx="900" cy="120" rx="460" ry="110"/><ellipse cx="1400" cy="200" rx="340" ry="90"/></g><path d="M1040 180 L990 330 H1040 L1000 470 L1110 290 H1060 L1110 180Z" fill="${m.glow}" opacity=".75"/>`,
    );
  if (m.lanterns) {
    for (let i = 0; i < 14; i += 1) {
      const x = 80 + i * 110 + Math.round(r() * 30);
      const y = 560 + Math.round(Math.sin(i * 0.9) * 24);
      extras.push(
        `<circle cx="${x}" cy="${y}" r="7" fill="${m.glow}" opacity=".9"/><circle cx="${x}" cy="${y}" r="22" fill="${m.glow}" opacity=".12"/>`,
      );
    }
  }
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1600 900" preserveAspectRatio="xMidYMid slice">
<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${m.sky[0]}"/><stop offset=".62" stop-color="${m.sky[1]}"/><stop offset="1" stop-color="${m.sky[2]}"/></linearGradient>
<radialGradient id="glow" cx=".5" cy=".5" r=".5"><stop offset="0" stop-color="${m.glow}" stop-opacity=".55"/><stop offset="1" stop-color="${m.glow}" stop-opacity="0"/></radialGradient></defs>
<rect width="1600" height="900" fill="url(#sky)"/><ellipse cx="800" cy="760" rx="900" ry="260" fill="url(#glow)" opacity=".55"/>
<g fill="#f4f7f2">${stars}</g>${extras.join("")}
<path fill="${m.hills[0]}" d="M0 700 C260 610 470 650 720 620 S1220 590 1600 660 V900 H0Z"/>
${skyline(r, 760, m.town, m.window, m.lit)}
<path fill="${m.hills[1]}" d="M0 800 C300 760 640 790 900 770 S1400 750 1600 790 V900 H0Z"/>
</svg>
`;
  writeFileSync(new URL(`${name}.svg`, out), svg);
}

for (const [name, mood] of Object.entries(moods)) draw(name, mood);
console.log("scenes written to", fileURLToPath(out));
