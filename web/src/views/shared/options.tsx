// Select options from (value, label) pairs.
export function Options({ list }: { list: ReadonlyArray<readonly [string | number, string]> }) {
  return (
    <>
      {list.map(([value, label]) => (
        <option key={value} value={value}>
          {label}
        </option>
      ))}
    </>
  );
}
