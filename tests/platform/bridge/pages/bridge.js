// What the pages' bindings do, in a few lines: calls and answers as DOM
// events to and from the relay that the host injects.
const pending = new Map();
let next = 1;
addEventListener('ipc:reply', (e) => {
  const cut = e.detail.indexOf('\n');
  const id = Number(e.detail.slice(0, cut));
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  const answer = JSON.parse(e.detail.slice(cut + 1));
  answer.ok ? call.resolve(answer.value) : call.reject(answer.value);
});
function call(message) {
  return new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    dispatchEvent(new CustomEvent('ipc:request', { detail: id + '\n' + JSON.stringify(message) }));
  });
}
function settle(promise) {
  return promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
}
function report(what, value) {
  return call({ cmd: 'report', args: { what, value } });
}
function myLabel() {
  let label = '';
  const take = (e) => { label = e.detail; };
  addEventListener('ipc:label', take);
  dispatchEvent(new CustomEvent('ipc:label-request'));
  removeEventListener('ipc:label', take);
  return label;
}
