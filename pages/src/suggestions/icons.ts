// The outline icons that palette rows name, by glyph name. A row may also
// carry a ready-made component (an emoji, say) in place of a name.
import type { Component } from 'vue'
import {
  IconAdjustmentsHorizontal, IconBolt, IconBook, IconBox, IconBoxAlignBottom, IconBoxAlignLeft,
  IconBoxAlignRight, IconBoxAlignTop, IconCodeAsterisk, IconCommand, IconCube3dSphere, IconFocusCentered,
  IconMathSymbols, IconMaximize, IconMoodSmileBeam, IconReplace, IconSquareAsterisk, IconSquareForbid2,
  IconWorldSearch,
} from '@tabler/icons-vue'

export const DEFAULT_ICON = 'cube-3d-sphere'

export const ICONS: Record<string, Component> = {
  'adjustments-horizontal': IconAdjustmentsHorizontal,
  bolt: IconBolt,
  book: IconBook,
  box: IconBox,
  'box-align-bottom': IconBoxAlignBottom,
  'box-align-left': IconBoxAlignLeft,
  'box-align-right': IconBoxAlignRight,
  'box-align-top': IconBoxAlignTop,
  'code-asterisk': IconCodeAsterisk,
  command: IconCommand,
  'cube-3d-sphere': IconCube3dSphere,
  'focus-centered': IconFocusCentered,
  'math-symbols': IconMathSymbols,
  maximize: IconMaximize,
  'mood-smile-beam': IconMoodSmileBeam,
  replace: IconReplace,
  'square-asterisk': IconSquareAsterisk,
  'square-forbid-2': IconSquareForbid2,
  'world-search': IconWorldSearch,
}

/** The component that shows a row's icon: its own, or the one its name names. */
export function iconComponent(icon: string | Component | undefined): Component {
  if (icon && typeof icon !== 'string') return icon
  return ICONS[icon ?? DEFAULT_ICON] ?? ICONS[DEFAULT_ICON]
}
