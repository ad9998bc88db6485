// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest'
import { decodeFromKeyboardListener, humanizeKeys, sortKeys } from './keys'

describe('decodeFromKeyboardListener', () => {
  it.each([
    ['Enter', 13, 'Enter'],
    ['CapsLock', 20, 'Capslock'],
    ['Numpad5', 101, 'num5'],
    ['NumpadMultiply', 106, 'nummult'],
    ['NumpadDecimal', 110, 'numdec'],
    ['ArrowLeft', 37, 'Left'],
    ['ArrowUp', 38, 'Up'],
    ['F5', 116, 'F5'],
    ['F12', 123, 'F12'],
    ['ShiftLeft', 16, 'Shift'],
    ['ShiftRight', 16, 'Shift'],
    ['AltRight', 18, 'Alt'],
    ['MetaLeft', 91, 'CommandOrControl'],
    ['MetaRight', 93, 'CommandOrControl'],
    ['KeyA', 65, 'A'],
    ['Digit7', 55, '7'],
    ['Semicolon', 186, 'Semicolon'],
    ['Backquote', 192, 'Backquote'],
    ['BracketLeft', 219, 'BracketLeft'],
    ['Quote', 222, 'Quote'],
    ['Space', 32, 'Space'],
    ['Escape', 27, 'Escape'],
    ['Delete', 46, 'Delete'],
    ['ScrollLock', 145, 'Scrolllock'],
    ['KeyZ', 90, 'Z'],
    ['Digit0', 48, '0'],
    ['Numpad0', 96, 'num0'],
    ['Numpad9', 105, 'num9'],
    ['NumpadAdd', 107, 'numadd'],
    ['NumpadSubtract', 109, 'numsub'],
    ['NumpadDivide', 111, 'numdiv'],
    ['ArrowDown', 40, 'Down'],
    ['ArrowRight', 39, 'Right'],
    ['F1', 112, 'F1'],
    ['Equal', 187, 'Equal'],
    ['Comma', 188, 'Comma'],
    ['Minus', 189, 'Minus'],
    ['Period', 190, 'Period'],
    ['Slash', 191, 'Slash'],
    ['Backslash', 220, 'Backslash'],
    ['BracketRight', 221, 'BracketRight'],
    ['Backspace', 8, 'Backspace'],
    ['Tab', 9, 'Tab'],
    ['End', 35, 'End'],
    ['Home', 36, 'Home'],
    ['Insert', 45, 'Insert'],
    ['NumLock', 144, 'Numlock'],
  ])('%s (%i) -> %s', (code, keyCode, name) => {
    expect(decodeFromKeyboardListener([{ code, keyCode }])).toEqual([name])
  })

  it.each([
    ['ControlLeft', 17, 'CommandOrControl'],
    ['ControlRight', 17, 'CommandOrControl'],
    ['MetaLeft', 91, 'CommandOrControl'],
    ['AudioVolumeUp', 175, 'AudioVolumeUp'],
    ['Fn', 0, 'Fn'],
  ])('%s (%i), a key outside the table, gives %s', (code, keyCode, name) => {
    expect(decodeFromKeyboardListener([{ code, keyCode }])).toEqual([name])
  })

  it('gives one name per event, in event order', () => {
    const events = [
      { code: 'ShiftLeft', keyCode: 16 },
      { code: 'AltLeft', keyCode: 18 },
      { code: 'ControlLeft', keyCode: 17 },
      { code: 'KeyB', keyCode: 66 },
      { code: 'KeyA', keyCode: 65 },
    ]
    expect(decodeFromKeyboardListener(events)).toEqual(['Shift', 'Alt', 'CommandOrControl', 'B', 'A'])
    expect(sortKeys(decodeFromKeyboardListener(events))!.join('+')).toBe('CommandOrControl+Alt+Shift+A+B')
    expect(decodeFromKeyboardListener([])).toEqual([])
  })
})

describe('sortKeys and humanizeKeys', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('puts modifiers first in their order, each once, then the rest by character code', () => {
    expect(sortKeys(['b', 'Shift', 'A', 'Shift', 'num0', 'Alt', '9', 'Backspace', 'CommandOrControl', 'A'])).toEqual([
      'CommandOrControl',
      'Alt',
      'Shift',
      '9',
      'A',
      'A',
      'Backspace',
      'b',
      'num0',
    ])
    expect(sortKeys(undefined)).toBeUndefined()
  })

  it.each([
    ['macos', ['⌘', '⇧', '↑', 'NUM/', '\\', '`', 'ESC', 'num3']],
    ['linux', ['CTRL', 'SHIFT', '↑', 'NUM/', '\\', '`', 'ESC', 'num3']],
  ])('shows keys for %s', (os, shown) => {
    vi.stubGlobal('OS', os)
    expect(humanizeKeys(['CommandOrControl', 'Shift', 'Up', 'numdiv', 'Backslash', 'Backquote', 'Escape', 'num3'])).toEqual(shown)
  })
})

describe('the display of every other named key', () => {
  it('is the same on every platform', () => {
    const names = ['Alt', 'Down', 'Left', 'Right', 'Semicolon', 'Equal', 'Comma', 'Minus', 'Period', 'Slash',
      'BracketLeft', 'BracketRight', 'Quote', 'nummult', 'numadd', 'numsub', 'numdec', 'Space', 'Enter', 'F5', '']
    const shown = ['↓', '←', '→', ';', '=', ',', '-', '.', '/', '[', ']', "'", 'NUM*', 'NUM+', 'NUM-', 'NUM.', 'Space', 'Enter', 'F5', '']
    vi.stubGlobal('OS', 'macos')
    expect(humanizeKeys(names)).toEqual(['⌥', ...shown])
    vi.stubGlobal('OS', 'linux')
    expect(humanizeKeys(names)).toEqual(['ALT', ...shown])
    vi.unstubAllGlobals()
  })
})
