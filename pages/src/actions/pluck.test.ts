// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { DELIMITER, MAX_PLUCKED_VALUES, pluck } from './pluck'

describe('pluck', () => {
  it.each([
    ['a list member spreads one level', { a: [{ b: 1 }, { b: 2 }] }, 'a.b', [1, 2]],
    ['a path that reaches nothing', { a: [{ b: 1 }] }, 'a.c', []],
    ['no path: the value in a list of one', { a: 1 }, '', [{ a: 1 }]],
    ['no path: a list stays itself', [1, 2], undefined, [1, 2]],
    ['lists at two levels spread both', { g: [{ items: [{ t: 'x' }, { t: 'y' }] }, { items: [{ t: 'z' }] }] }, 'g.items.t', ['x', 'y', 'z']],
    ['nested lists spread only one level', { a: [[1, 2], [3]] }, 'a', [[1, 2], [3]]],
    ['null members and null elements give nothing', { a: [null, { b: null }, { b: 0 }, { b: false }] }, 'a.b', [0, false]],
    ['a numeric segment names a member, not a spread element', { a: [{ b: 1 }, { b: 2 }] }, 'a.0', []],
    ['a numeric segment on a record', { a: { 0: 'zero' } }, 'a.0', ['zero']],
    ['members of non-objects are nothing', { a: 'text', n: 5, t: true }, 'a.length', []],
    ['inherited members are nothing', {}, 'constructor', []],
    ['a top-level list plucks from each element', [{ a: 1 }, { a: 2 }, {}], 'a', [1, 2]],
    ['null at the top', null, 'a', []],
  ])('%s', (_name, value, path, expected) => {
    expect(pluck(value, path as string | undefined)).toEqual(expected)
  })

  it('splits at the delimiter given, "." by default', () => {
    expect(DELIMITER).toBe('.')
    expect(pluck({ 'a.b': 1, a: { b: 2 } }, 'a.b')).toEqual([2])
    expect(pluck({ 'a.b': { c: 1 } }, 'a.b/c', '/')).toEqual([1])
  })

  it('a path over data that reach themselves ends with an error instead of growing without bound', () => {
    const node: Record<string, unknown> = {}
    node.x = [node, node]
    expect(pluck(node, 'x.x.x')).toHaveLength(8)
    expect(() => pluck(node, Array(40).fill('x').join('.'))).toThrow(`more than ${MAX_PLUCKED_VALUES} values`)
  })
})
