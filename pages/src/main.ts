// Page script of the index page.
import { createApp } from 'vue'
import './style.css'
import General from './General.vue'

createApp(General).mount('#app')
