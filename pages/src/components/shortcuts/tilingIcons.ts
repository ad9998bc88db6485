// The outline icons of the tiling moves, by glyph name.
import type { Component } from 'vue'
import {
  IconBoxAlignBottom,
  IconBoxAlignLeft,
  IconBoxAlignRight,
  IconBoxAlignTop,
  IconFocusCentered,
  IconMaximize,
  IconReplace,
} from '@tabler/icons-vue'

const ICONS: Record<string, Component> = {
  'box-align-top': IconBoxAlignTop,
  'box-align-bottom': IconBoxAlignBottom,
  'box-align-left': IconBoxAlignLeft,
  'box-align-right': IconBoxAlignRight,
  'focus-centered': IconFocusCentered,
  maximize: IconMaximize,
  replace: IconReplace,
}

// A move whose glyph is not listed shows the generic window move.
export const tilingIcon = (glyph: string | undefined): Component => ICONS[glyph ?? ''] ?? IconMaximize
