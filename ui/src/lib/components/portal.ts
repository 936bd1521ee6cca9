// Moves an element to the end of <body>, out of the stacking context of the
// component that renders it, so that its z-index ranks among the page's
// overlays. The element still belongs to its component and leaves with it.

export function portal(node: HTMLElement): { destroy(): void } {
  document.body.appendChild(node);
  return {
    destroy() {
      node.remove();
    },
  };
}
