// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { Parameter } from '@/models/Parameter'
import { applyFieldValues, fieldInitialValue, fieldKind, fieldPlaceholder } from './formFields'
import { copiedData, displayedData, responseView, statisticElements, statusLook } from './responseViews'
import { advanceArrayIndex, isRowInView } from './selection'

describe('advanceArrayIndex', () => {
  it.each([
    // index, rows, step, expected
    [-1, 5, 1, 0], // from no selection, down is the first row
    [-1, 5, -1, 3], // from no selection, up is the row before the last
    [0, 5, -1, 4], // up from the first wraps to the last
    [4, 5, 1, 0], // down from the last wraps to the first
    [2, 5, 1, 3],
    [2, 5, -1, 1],
    [-1, 1, -1, 0], // one row: the remainder is taken in 0..n-1
    [-1, 1, 1, 0],
    [0, 1, 1, 0],
    [-1, 2, -1, 0],
    [-1, 0, 1, -1], // an empty list keeps the selection
    [3, 0, -1, 3],
    [7, 3, 1, 2], // a selection beyond a shrunken list still lands inside it
  ] as const)('from %i in %i rows, step %i gives %i', (index, rows, step, expected) => {
    expect(advanceArrayIndex(index, rows, step)).toBe(expected)
  })
})

describe('isRowInView', () => {
  it.each([
    // top, bottom, row height, in a 424 px window
    [72, 116, 44, true], // the first row below the input bar
    [340, 384, 44, true], // just above the bottom bar
    [372, 416, 44, false], // behind the bottom bar, though inside the window
    [400, 444, 44, false], // below the window
    [30, 74, 44, false], // under the input bar
    [-40, 4, 44, false], // scrolled above the window
  ])('a row from %i to %i (%i high) in view: %s', (top, bottom, height, inView) => {
    expect(isRowInView(top, bottom, height, 424)).toBe(inView)
  })
})

const parameter = (fields: Partial<Parameter>) => Object.assign(new Parameter(), fields)

describe('form fields', () => {
  it.each([
    ['string', 'StringField'],
    ['text', 'TextField'],
    ['number', null],
    ['', null],
    [undefined, null],
  ])('datatype %s shows %s', (datatype, kind) => {
    expect(fieldKind(datatype)).toBe(kind)
  })

  it.each([
    // default_argument, label, autofill, placeholder, initial value
    ['Berlin', 'City', true, 'Berlin', 'Berlin'],
    ['Berlin', 'City', false, 'Berlin', ''],
    ['', 'City', true, 'City', ''],
    [null, 'City', true, 'City', ''],
    [undefined, undefined, false, '', ''],
  ])('default %s, label %s, autofill %s: placeholder %s, value %s', (defaultArgument, label, autofill, placeholder, value) => {
    const p = parameter({ default_argument: defaultArgument as string | null, label, autofill })
    expect(fieldPlaceholder(p)).toBe(placeholder)
    expect(fieldInitialValue(p)).toBe(value)
  })

  it('takes only non-empty values; the other parameters keep their arguments', () => {
    const city = parameter({ key: 'city', argument: 'old' })
    const note = parameter({ key: 'note', argument: 'kept' })
    const days = parameter({ key: 'days' })
    const values: Record<string, unknown> = { city: 'Paris', note: '', days: null }
    applyFieldValues([city, note, days], (key) => values[key])
    expect([city.argument, note.argument, days.argument]).toEqual(['Paris', 'kept', undefined])
  })
})

describe('response views', () => {
  it.each([
    ['json', 'Json'],
    ['raw', 'Json'],
    ['statistics', 'Statistic'],
    ['suggestions', null],
    ['auto', null],
    [null, null],
  ])('format %s shows %s', (format, view) => {
    expect(responseView(format)).toBe(view)
  })

  it.each([
    [{ a: [1, 2] }, '{\n  "a": [\n    1,\n    2\n  ]\n}', '{"a":[1,2]}'],
    [[1, 'x'], '[\n  1,\n  "x"\n]', '[1,"x"]'],
    ['plain <b>text</b>', 'plain <b>text</b>', '"plain <b>text</b>"'],
    [null, '', 'null'],
    [{}, '{}', '{}'],
  ])('data %j shows %j and copies %j', (data, shown, copied) => {
    expect(displayedData(data)).toBe(shown)
    expect(copiedData(data)).toBe(copied)
  })

  it.each([
    ['success', 'circle-check'],
    ['client_error', 'exclamation-circle'],
    ['server_error', 'exclamation-circle'],
    ['teapot', 'teapot'],
    ['no_answer', 'exclamation-circle'],
    ['', null],
    [null, null],
  ])('status kind %s shows %s', (kind, icon) => {
    expect(statusLook(kind)?.icon ?? null).toBe(icon)
  })

  it('makes cards of the objects of a statistics list only', () => {
    const card = { label: 'Visits', value: 12, icon: 'up' }
    expect(statisticElements([card, null, 3, 'x'])).toEqual([card])
    expect(statisticElements({ label: 'not a list' })).toEqual([])
  })
})
