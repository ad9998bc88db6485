// The rules of the shortcut form that do not depend on the page: the working
// copy after a recording, the titles a shortcut gets from its target, and
// what the user changed.
import { Shortcut } from '@/models/Shortcut'
import type { RecordedKeyEvent } from './keys'

export type FormAction = 'new' | 'edit'

// A recording replaces the working copy. Creating, the user starts over, so
// kind, target and title go; editing, they stay. The copy carries no `id` and
// no `updated_at`.
export function recordedCopy(
  copy: Shortcut,
  instance: Shortcut,
  action: FormAction,
  events: RecordedKeyEvent[],
): Shortcut {
  const keep = action !== 'new'
  return new Shortcut({
    public_id: copy.public_id,
    title: keep ? copy.title : '',
    kind: keep ? copy.kind : '',
    target: keep ? copy.target : '',
    keys: events,
    source: 'keyboard_listener',
    user_id: instance.user_id,
  })
}

// "/Applications/Calculator.app" gives "Calculator": the part before the
// first ".app", from after the last "/" before it. A path without ".app"
// gives its last segment.
export function appTitle(path: string): string {
  const bundle = path.indexOf('.app')
  const head = bundle >= 0 ? path.slice(0, bundle) : path
  return head.slice(head.lastIndexOf('/') + 1)
}

// The title of a shortcut saved without one: the target's last segment
// ("https://example.com/docs/page" gives "page", "left_half" stays).
export function defaultTitle(target: string | undefined): string {
  const text = target ?? ''
  return text.slice(text.lastIndexOf('/') + 1)
}

const NEVER_COMPARED = new Set(['humanizedKeys'])

// Every field of the working copy (and of the instance, so that a field the
// copy lacks counts) whose value is not strictly the instance's. A field the
// copy lacks is a change without a value, which the update leaves out.
export function changedFields(instance: Shortcut, copy: Shortcut): Record<string, unknown> {
  const before = instance as unknown as Record<string, unknown>
  const after = copy as unknown as Record<string, unknown>
  const changes: Record<string, unknown> = {}
  for (const field of new Set([...Object.keys(after), ...Object.keys(before)])) {
    if (NEVER_COMPARED.has(field)) continue
    if (after[field] !== before[field]) changes[field] = after[field]
  }
  return changes
}

// A global shortcut is taken from every program on the desktop. A key alone
// (or with Caps Lock and the like) would no longer type anywhere, so a
// combination needs Ctrl, Alt, Shift or Super (all of them one of these
// names here); the function keys F1-F24 may stand without one.
const COMBINING = new Set(['CommandOrControl', 'Alt', 'Shift'])
const FUNCTION_KEY = /^F([1-9]|1[0-9]|2[0-4])$/

export function isGlobalCombination(keys: string): boolean {
  return keys.split('+').some((key) => COMBINING.has(key) || FUNCTION_KEY.test(key))
}

export const BARE_KEY_REFUSAL =
  'A shortcut needs Ctrl, Alt, Shift or Super with its key (F1 to F24 may stand alone): a key by itself would stop typing in every other program.'

export const isDesktopEntry = (path: string) => path.endsWith('.desktop')
