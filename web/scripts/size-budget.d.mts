export const budgets: Record<string, number>;
export function measure(
  dir: string,
  limits?: Record<string, number>,
  now?: Date,
): {
  report: { passed: boolean; measured: Record<string, unknown>; budgets: Record<string, number>; generatedAt: string };
  failures: string[];
};
export const ceilings: Record<string, number>;
export function overCeilings(report: { measured: Record<string, unknown> }, limits?: Record<string, number>): string[];
