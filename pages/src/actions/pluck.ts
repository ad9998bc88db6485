// Paths into an action's answer, as response parsers write them:
// "results.items" reaches every item of the list under results.
export const DELIMITER = '.'

// A path over data that reach themselves (a list holding its own parent) can
// multiply its values at every step; past this many the path is refused.
export const MAX_PLUCKED_VALUES = 100_000

// The member named `segment` of an element: only objects and lists have
// members, and only their own (a path never reaches into a prototype).
function memberOf(element: unknown, segment: string): unknown {
  if (element === null || typeof element !== 'object') return undefined
  return Object.prototype.hasOwnProperty.call(element, segment)
    ? (element as Record<string, unknown>)[segment]
    : undefined
}

// The values that `path` reaches from `value`. Every step takes the named
// member of each element; a member that is a list gives its elements (one
// level), a missing or null one gives nothing.
export function pluck(value: unknown, path?: string | null, delimiter: string = DELIMITER): unknown[] {
  let list: unknown[] = Array.isArray(value) ? [...value] : [value]
  if (!path) return list
  for (const segment of String(path).split(delimiter)) {
    const next: unknown[] = []
    for (const element of list) {
      const member = memberOf(element, segment)
      if (member === undefined || member === null) continue
      for (const item of Array.isArray(member) ? member : [member]) next.push(item)
      if (next.length > MAX_PLUCKED_VALUES) {
        throw new RangeError(`The path "${path}" reaches more than ${MAX_PLUCKED_VALUES} values.`)
      }
    }
    list = next
  }
  return list
}
