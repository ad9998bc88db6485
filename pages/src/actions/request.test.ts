// @vitest-environment node
import { describe, expect, it } from 'vitest'
import type { Command } from '@/commands/Command'
import { Parameter } from '@/models/Parameter'
import { constructPayload, constructURL, getResponseFormat, replacePathParameters } from './request'

const parameter = (key: string, kind: string, argument?: string | null) =>
  new Parameter({ key, kind, ...(argument === undefined ? {} : { argument }) } as object)

const command = (base_url: string, parameters: Parameter[]) =>
  ({ action: { base_url }, parameters }) as unknown as Command

describe('the address of an action', () => {
  it.each([
    ['placeholders of every kind, each occurrence', 'https://api.test/{{id}}/{{id}}/{{topic}}',
      [parameter('id', 'query', '7'), parameter('topic', 'payload', 'ideas')], 'https://api.test/7/7/ideas?id=7'],
    ['the query holds only "query" parameters, "+" for spaces', 'https://api.test/search',
      [parameter('q', 'query', 'flat white'), parameter('body', 'payload', 'x')], 'https://api.test/search?q=flat+white'],
    ['a query written into the base URL is dropped', 'https://api.test/notes?draft=true&x=1',
      [parameter('status', 'query', '201')], 'https://api.test/notes?status=201'],
    ['no "query" parameters: no query at all', 'https://api.test/notes?draft=true', [], 'https://api.test/notes'],
    ['a fragment stays', 'https://api.test/a?x=1#top', [parameter('s', 'query', '1')], 'https://api.test/a?s=1#top'],
    ['a later key replaces an earlier one', 'https://api.test/a',
      [parameter('s', 'query', '1'), parameter('s', 'query', '2')], 'https://api.test/a?s=2'],
    ['query values are encoded', 'https://api.test/a', [parameter('q', 'query', 'a&b=c/ü')],
      'https://api.test/a?q=a%26b%3Dc%2F%C3%BC'],
    // Only a parameter that is not required can lack an argument.
    ['no argument: an empty placeholder and no query entry', 'https://api.test/notes/{{topic}}',
      [parameter('topic', 'query'), parameter('n', 'query', null)], 'https://api.test/notes/'],
    ['an empty argument is still sent', 'https://api.test/a', [parameter('q', 'query', '')], 'https://api.test/a?q='],
    ['a placeholder in the host', 'https://{{tenant}}.api.test/', [parameter('tenant', 'payload', 'acme')], 'https://acme.api.test/'],
  ])('%s', (_name, base, parameters, url) => {
    expect(constructURL(command(base, parameters))).toBe(url)
  })

  it.each(['/relative/path', 'api.test/a', '', '{{host}}/a'])('%j is not an absolute URL', (base) => {
    expect(() => constructURL(command(base, [parameter('host', 'query', '')]))).toThrow(TypeError)
  })

  it('replaces placeholders literally, in parameter order', () => {
    expect(replacePathParameters('/{{a}}/{{b}}', [parameter('a', 'query', '$&{{b}}'), parameter('b', 'query', 'x')])).toBe('/$&x/x')
  })
})

describe('the body of an action', () => {
  it.each([
    ['payload parameters in order', [parameter('topic', 'payload', 'ideas'), parameter('title', 'payload', 'Hi')], { topic: 'ideas', title: 'Hi' }],
    ['other kinds stay out', [parameter('status', 'query', '201'), parameter('x', 'path', '1')], {}],
    ['a parameter without an argument is left out; an empty one stays', [parameter('body', 'payload'), parameter('t', 'payload', '')], { t: '' }],
  ])('%s', (_name, parameters, payload) => {
    expect(JSON.stringify(constructPayload(command('https://api.test/', parameters)))).toBe(JSON.stringify(payload))
  })
})

describe('the format a reply names', () => {
  it.each([
    [{ 'vormix-format': 'statistics' }, 'statistics'],
    [{ 'Vormix-Format': 'suggestions' }, 'suggestions'],
    [{ 'vormix-format': ' statistics ' }, 'statistics'],
    [{ 'vormix-format': 'Statistics' }, 'json'],
    [{ 'vormix-format': 'raw' }, 'json'],
    [{ 'vormix-format': 'auto' }, 'json'],
    [{ 'vormix-format': '' }, 'json'],
    [{}, 'json'],
  ])('%j gives %s', (headers, format) => {
    expect(getResponseFormat({ headers })).toBe(format)
  })
})
