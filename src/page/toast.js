// quabToast(msg): a one-line message in a dark pill at the bottom right, gone after 3.5 s.
(() => {
  document.addEventListener('DOMContentLoaded', () => {
    const visibleMs = 3000;
    const fadeSeconds = 0.5;

    window.quabToast = function (msg) {
      const toast = document.createElement('div');
      // Text, not markup: a message can never add elements to the page.
      toast.textContent = msg;
      toast.style.cssText =
        'max-width: 60%; min-width: 80px; padding: 0 12px; height: 32px; color: rgb(255, 255, 255); ' +
        'line-height: 32px; text-align: center; border-radius: 8px; position: fixed; bottom: 24px; ' +
        'right: 28px; z-index: 999999; background: rgba(0, 0, 0,.8); font-size: 13px;';
      document.body.appendChild(toast);
      setTimeout(() => {
        toast.style.transition = `transform ${fadeSeconds}s ease-in, opacity ${fadeSeconds}s ease-in`;
        toast.style.opacity = '0';
        setTimeout(() => document.body.removeChild(toast), fadeSeconds * 1000);
      }, visibleMs);
    };
  });
})();
