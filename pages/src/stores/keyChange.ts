// A listener for one key of a map store.
import type { ReadableAtom } from 'nanostores'

// Runs `react` when `key` was written with a new value, or when the whole
// value was replaced (which counts as a change of every key).
export function onKeyChange<T extends object, K extends keyof T & string>(
  store: ReadableAtom<T>,
  key: K,
  react: (value: T[K]) => void,
): () => void {
  // A key store's listeners also get the written key (none for a replacement).
  const listen = store.listen as (listener: (value: T, old: T | undefined, changed?: unknown) => void) => () => void
  return listen.call(store, (value, _old, changed) => {
    if (changed === undefined || changed === key) react(value[key])
  })
}
