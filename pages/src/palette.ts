// Page script of the palette page.
import { createApp } from 'vue'
import './style.css'
import Palette from './Palette.vue'

createApp(Palette).mount('#app')
