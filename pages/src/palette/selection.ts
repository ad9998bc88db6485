// Moving the palette's selection with the arrow keys.

/**
 * The row `step` away from `index` in a list of `count` rows, wrapping at
 * both ends: (index + count + step) mod count, the remainder taken in 0 to
 * count - 1. From no selection (-1) one step down is the first row and one
 * step up the row before the last. An empty list keeps `index`.
 */
export function advanceArrayIndex(index: number, count: number, step: 1 | -1): number {
  if (count === 0) return index
  const next = (index + count + step) % count
  // A negative remainder (or -0) is brought into 0..count - 1.
  return next < 0 ? next + count : next + 0
}
