// Deletes from the object itself every own entry that holds no value (null
// entries stay) and returns that same object.
export function compactUndefined<T extends object>(object: T): T {
  const record = object as Record<string, unknown>
  for (const key of Object.keys(record)) {
    if (record[key] === undefined) delete record[key]
  }
  return object
}
