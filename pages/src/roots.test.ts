import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import General from './General.vue'
import Palette from './Palette.vue'

describe('page roots', () => {
  it('the index root shows the white mark', () => {
    const images = mount(General).findAll('img')
    expect(images.map((img) => img.attributes('src'))).toEqual([
      expect.stringContaining('vormix_logo_white'),
    ])
  })

  it('the palette root shows the command mark and the logomark', () => {
    const sources = mount(Palette)
      .findAll('img')
      .map((img) => img.attributes('src'))
    expect(sources).toEqual([
      expect.stringContaining('logo_for_cli_black'),
      expect.stringContaining('vormix-logomark-white-black'),
    ])
  })
})
