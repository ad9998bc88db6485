// Page script of the palette page.
import './style.css'
import Palette from './Palette.vue'
import { startPage } from './startup'

void startPage('palette', Palette)
