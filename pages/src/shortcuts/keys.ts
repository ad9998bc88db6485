// Key names of global shortcuts: decoding recorded key-down events, the
// accelerator order and the display form.

export interface RecordedKeyEvent {
  code: string
  keyCode: number
}

const NUMPAD_OPERATORS: Record<number, string> = { 106: 'nummult', 107: 'numadd', 109: 'numsub', 110: 'numdec', 111: 'numdiv' }
const PUNCTUATION: Record<number, string> = {
  186: 'Semicolon', 187: 'Equal', 188: 'Comma', 189: 'Minus', 190: 'Period', 191: 'Slash', 192: 'Backquote',
  219: 'BracketLeft', 220: 'Backslash', 221: 'BracketRight', 222: 'Quote',
}
const NAMED: Record<number, string> = {
  8: 'Backspace', 9: 'Tab', 13: 'Enter', 20: 'Capslock', 27: 'Escape', 32: 'Space',
  35: 'End', 36: 'Home', 45: 'Insert', 46: 'Delete', 144: 'Numlock', 145: 'Scrolllock',
}

// One name per event. The rules are tried in order and a later rule that
// applies wins. Control, left or right, is the Command key of this platform
// and so also gives "CommandOrControl"; the Super keys (code names
// "MetaLeft", "MetaRight") give it too. An event no rule covers gives its
// code name unchanged.
export function decodeKey(event: RecordedKeyEvent): string {
  const code = String(event.code ?? '')
  const keyCode = Number(event.keyCode)
  const lower = code.toLowerCase()
  let name = code
  if (lower.includes('meta') || lower.includes('control')) name = 'CommandOrControl'
  if (lower.includes('shift')) name = 'Shift'
  if (lower.includes('alt')) name = 'Alt'
  if ((keyCode >= 65 && keyCode <= 90) || (keyCode >= 48 && keyCode <= 57)) name = code.slice(-1)
  if (keyCode >= 96 && keyCode <= 105) name = `num${keyCode - 96}`
  if (keyCode in NUMPAD_OPERATORS) name = NUMPAD_OPERATORS[keyCode]
  if (code.includes('Arrow')) name = code.slice(5)
  if (keyCode >= 112 && keyCode <= 123) name = code
  if (keyCode in PUNCTUATION) name = PUNCTUATION[keyCode]
  if (keyCode in NAMED) name = NAMED[keyCode]
  return name
}

export function decodeFromKeyboardListener(events: RecordedKeyEvent[]): string[] {
  return (events ?? []).map(decodeKey)
}

const MODIFIERS = ['CommandOrControl', 'Alt', 'Shift']

// Modifiers first in their fixed order, each once; the other names after them
// in plain character-code order, duplicates kept.
export function sortKeys(keys?: string[] | null): string[] | undefined {
  if (!keys) return undefined
  const slots: (string | undefined)[] = [undefined, undefined, undefined]
  const others: string[] = []
  for (const key of keys) {
    const slot = MODIFIERS.indexOf(key)
    if (slot >= 0) slots[slot] = key
    else others.push(key)
  }
  others.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
  return [...(slots.filter(Boolean) as string[]), ...others]
}

const MAC_MODIFIERS: Record<string, string> = { CommandOrControl: '⌘', Alt: '⌥', Shift: '⇧' }
const OTHER_MODIFIERS: Record<string, string> = { CommandOrControl: 'CTRL', Alt: 'ALT', Shift: 'SHIFT' }
const DISPLAY: Record<string, string> = {
  Up: '↑', Down: '↓', Left: '←', Right: '→',
  Semicolon: ';', Equal: '=', Comma: ',', Minus: '-', Period: '.', Slash: '/', Backquote: '`',
  BracketLeft: '[', Backslash: '\\', BracketRight: ']', Quote: "'", Escape: 'ESC',
  nummult: 'NUM*', numadd: 'NUM+', numsub: 'NUM-', numdec: 'NUM.', numdiv: 'NUM/',
}

export function platformName(): string {
  return String((globalThis as { OS?: unknown }).OS ?? '')
}

/** The key cap of the command key: "CMD" on macOS, "CTRL" elsewhere, where
 * Control does its work. */
export function commandKeyCap(): string {
  return platformName() === 'macos' ? 'CMD' : 'CTRL'
}

export function humanizeKeys(keys: string[]): string[] {
  const modifiers = platformName() === 'macos' ? MAC_MODIFIERS : OTHER_MODIFIERS
  return keys.map((key) => {
    if (Object.prototype.hasOwnProperty.call(modifiers, key)) return modifiers[key]
    if (Object.prototype.hasOwnProperty.call(DISPLAY, key)) return DISPLAY[key]
    return key
  })
}
