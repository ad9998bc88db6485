// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { validateEmail } from './validateEmail'

describe('validateEmail', () => {
  it.each([
    // plain addresses
    ['ada@example.com', true],
    ['ada.lovelace@example.co.uk', true],
    ['a@b.cd', true],
    ['first.middle.last@sub.example.org', true],
    ['user+tag@example.com', true],
    ["o'brien@example.ie", true],
    ['under_score-dash@ex-ample.com', true],
    ['1234@123.example.com', true],
    ['UPPER@EXAMPLE.COM', true],
    ['josé@example.com', true], // the local part may be any non-excluded character
    // quoted local parts
    ['"john doe"@example.com', true],
    ['"a.b..c"@example.com', true],
    ['"@"@example.com', true],
    ['""@example.com', false],
    ['"line\nbreak"@example.com', false],
    // bracketed address literals
    ['user@[192.168.0.1]', true],
    ['user@[1.2.3.4]', true],
    ['user@[999.0.0.1]', true], // one to three digits, not a value range
    ['user@[1.2.3]', false],
    ['user@[1.2.3.4.5]', false],
    ['user@[1234.2.3.4]', false],
    ['user@[IPv6:::1]', false],
    // host names and IDN labels
    ['user@xn--mnchen-3ya.de', true],
    ['user@münchen.de', false],
    ['user@example.中国', false],
    ['user@example.c', false], // last label of one letter
    ['user@example.c0m', false],
    ['user@localhost', false],
    ['user@example..com', false],
    ['user@.example.com', false],
    ['user@example.com.', false],
    // the local part's runs
    ['ada..lovelace@example.com', false],
    ['.ada@example.com', false],
    ['ada.@example.com', false],
    ['a,b@example.com', false],
    ['a;b@example.com', false],
    ['a:b@example.com', false],
    ['a<b>@example.com', false],
    ['a(b)@example.com', false],
    ['a[b]@example.com', false],
    ['a\\b@example.com', false],
    ['a"b@example.com', false],
    ['a@b@example.com', false],
    // missing parts and blanks
    ['adaexample.com', false],
    ['@example.com', false],
    ['ada@', false],
    ['', false],
    [' ', false],
    [' ada@example.com', false],
    ['ada@example.com ', false],
    ['ada @example.com', false],
    ['ada@exa mple.com', false],
    ['ada@example.com\n', false],
    ['\tada@example.com', false],
  ])('%j is valid: %s', (email, valid) => {
    expect(validateEmail(email)).toBe(valid)
  })
})
