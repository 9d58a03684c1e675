// Types of the font subsetter's single entry point, as far as the build uses it.
declare module "subset-font" {
  interface SubsetOptions {
    readonly targetFormat?: "sfnt" | "woff" | "woff2" | "truetype";
    readonly preserveNameIds?: readonly number[];
    readonly variationAxes?: Record<
      string,
      number | { min: number; max: number; default?: number }
    >;
  }
  export default function subsetFont(
    font: Uint8Array,
    text: string,
    options?: SubsetOptions,
  ): Promise<Buffer>;
}
