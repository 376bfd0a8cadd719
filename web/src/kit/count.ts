// Counted nouns: one of a thing is singular, and large numbers are grouped ("100,000").

/** "1 reply", "3 replies", "100,000 members". */
export function countOf(n: number, one: string, many = `${one}s`): string {
  return `${n.toLocaleString("en-US")} ${n === 1 ? one : many}`;
}
